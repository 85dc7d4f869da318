// CSV as a Czech spreadsheet opens it: UTF-8 with a byte-order mark, ";" between cells, CR LF
// after each row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One cell: quoted where it holds ";", a quote or a line break. A text that a spreadsheet
// would take for a formula (starting with "=", "+", "-", "@", a tab or a CR) gets a "'" in
// front, so that it stays text.
std::string CsvCell(std::string_view AText);
// The cells of one row and its CR LF.
std::string CsvRow(const std::vector<std::string>& ACells);
inline constexpr std::string_view CsvByteOrderMark = "\xEF\xBB\xBF";
