#include "http/page_template.h"

// Placeholder expansion is not written yet: every page counts as having none.
int ExpandTemplate(std::vector<std::string>&, TIdHTTPRequestInfo&, const std::string&) { return 0; }
