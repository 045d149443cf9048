// The regional settings that the engine formats with. They are a value that the run gives
// to the engine (the platform reads them from the operating system); the engine never reads
// the environment itself.
#ifndef TOLMREPORTS_ENGINE_REGIONAL_SETTINGS_H_
#define TOLMREPORTS_ENGINE_REGIONAL_SETTINGS_H_

#include "platform/regional_settings.h"

namespace tolmreports::engine {

using RegionalSettings = platform::RegionalSettings;

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_REGIONAL_SETTINGS_H_
