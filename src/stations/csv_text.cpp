/*
 * Builds CSV rows cell by cell; the formula mark is added before quoting, so it ends up inside the
 * quotes.
 */
#include "stations/csv_text.h"

std::string CsvCell(std::string_view AText) {
  std::string Cell;
  if (!AText.empty() && std::string_view("=+-@\t\r").find(AText.front()) != std::string_view::npos) Cell = "'";
  Cell += AText;
  if (Cell.find_first_of(";\"\r\n") == std::string::npos) return Cell;
  std::string Quoted = "\"";
  for (const char C : Cell) {
    // A quote inside a cell is doubled: a"b becomes "a""b".
    if (C == '"') Quoted += '"';
    Quoted += C;
  }
  return Quoted + "\"";
}

std::string CsvRow(const std::vector<std::string>& ACells) {
  std::string Row;
  for (size_t I = 0; I < ACells.size(); ++I) {
    if (I > 0) Row += ';';
    Row += CsvCell(ACells[I]);
  }
  return Row + "\r\n";
}
