// Start at log-on on Windows: the value ZIVAZU under the current user's Run key.
#pragma once

#include <string>

#include "app/shell/shell_logic.h"

class TRunKeyAutostart : public IAutostartRegistration {
 public:
  // Present when the value is a string (or expandable string) whose text up to the first
  // zero character is not empty. Whose path it names is not compared.
  bool Registered() const override;
  // Writes the quoted path of AExeName, so a path with spaces starts the right program.
  void Register(const std::string& AExeName) override;
  void Unregister() override;
};

// The data written for AExeName: the path in double quotes.
std::string RunKeyCommand(const std::string& AExeName);
