// Reads a stored layout (an XML file of layouts/, format in layouts/README.md) into a new
// report component. Every run reads its layout anew, so a run always starts from the layout
// as stored, whatever an earlier run changed.
#ifndef TOLMREPORTS_ENGINE_LAYOUT_READER_H_
#define TOLMREPORTS_ENGINE_LAYOUT_READER_H_

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "engine/errors.h"
#include "engine/image.h"
#include "engine/report.h"

namespace tolmreports::engine {

// A layout does not match the layout format. The message names the file, the line, the
// element and, where one is at fault, the attribute:
//   "test_all_bands.xml:12: <text name="Memo4">: attribute 'left': '12,5' is not a number"
class LayoutError : public Error {
 public:
  using Error::Error;
};

struct LayoutReadOptions {
  // Decodes the bytes of a picture's stored image (a file of layouts/ named by its `image`
  // attribute). Without a decoder such pictures stay empty. Errors it throws become
  // LayoutErrors naming the place.
  std::function<std::shared_ptr<const Image>(std::span<const std::uint8_t> bytes)> decode_image;
};

// Reads the layout text `xml`; `file_name` names it in error messages.
// Throws LayoutError when the text is not a layout (also for a name that the report refuses:
// an invalid or repeated component name).
std::unique_ptr<Report> ReadLayout(std::string_view xml, std::string_view file_name,
                                   const LayoutReadOptions& options = {});

// Reads the stored layout `file_name` ("test_all_bands.xml"), embedded at build time.
// Throws LayoutError when there is no such layout, or as ReadLayout.
std::unique_ptr<Report> LoadStoredLayout(std::string_view file_name, const LayoutReadOptions& options = {});

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_LAYOUT_READER_H_
