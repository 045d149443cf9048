// The files of layouts/, embedded into the library at build time (CMakeLists.txt, "Stored
// layouts"): the report layouts and the images they name. A run reads them from here, never
// from the disk.
#ifndef TOLMREPORTS_ENGINE_STORED_LAYOUTS_H_
#define TOLMREPORTS_ENGINE_STORED_LAYOUTS_H_

#include <optional>
#include <string_view>
#include <vector>

namespace tolmreports::engine {

// The bytes of the stored file `file_name` ("test_all_bands.xml"; the name compared
// exactly), or nullopt when there is none. The bytes live as long as the program.
std::optional<std::string_view> FindStoredLayout(std::string_view file_name);

// The names of all stored files, in name order.
std::vector<std::string_view> StoredLayoutNames();

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_STORED_LAYOUTS_H_
