#pragma once
// The element names of the XML report and the member names of the JSON report, made from
// the column headings: lower case, spaces as "-" ("IP address" gives ip-address), and
// always a valid XML name, so that translated headings with apostrophes, parentheses or a
// leading digit still give a well-formed file.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::app {

// The heading in Unicode lower case (simple case mapping, the same in every locale); then
// each character that is no XML name character, and the colon (a namespace prefix to the
// readers of namespaces), becomes "-"; a name that does not begin with a name start
// character gets a leading "_", the empty heading too. Valid names stay as they are.
std::string ColumnName(std::string_view heading);

std::vector<std::string> ColumnNames(std::span<const std::string> headings);

}  // namespace quenvail::app
