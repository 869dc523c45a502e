#pragma once
// The program's date-and-time value.

namespace quenvail::rtl {

// A date and time of day as a day count from 1899-12-30, the time of day as fraction.
using TDateTime = double;

}  // namespace quenvail::rtl
