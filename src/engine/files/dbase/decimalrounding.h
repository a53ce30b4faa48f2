#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::files::dbase {

// The number that decimal text writes ("-2.675", "1.5e-3", "+7."), rounded to
// `places` decimals half away from zero by its decimal digits (2.675 gives
// 2.68, whatever a binary double of it would give), in fixed notation with
// exactly `places` decimals ("2.68", "-3", "0.00" and never "-0.00"). None
// when text is not such a number (blanks, hexadecimal, "inf").
std::optional<std::string> roundedDecimal(std::string_view text, int places);

} // namespace engine::files::dbase
