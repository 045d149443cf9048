// Reading a report switch's value as a Boolean, as the platform's StrToBool reads a text.
#ifndef TOLMREPORTS_REPORTS_LER_BOOLEANO_H_
#define TOLMREPORTS_REPORTS_LER_BOOLEANO_H_

#include <string_view>

#include "engine/regional_settings.h"

namespace tolmreports::reports {

// "True" or "False" in any letter case, or a number in the regional format (blanks around it
// allowed, no thousands separators), 0 false and any other number true. `what` names the
// value for the message.
// Throws ConversionError "'<value>' is not a valid boolean value: <what>" for any other text,
// the empty text included.
bool LerBooleano(std::string_view value, const engine::RegionalSettings& regional, std::string_view what);

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_LER_BOOLEANO_H_
