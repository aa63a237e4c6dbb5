#pragma once

#include <map>
#include <string>

#include "app/command.h"

namespace vorn {

using HeaderMap = std::map<std::string, std::string, std::less<>>;

// Takes the headers a raw-body command declares out of what was sent: names
// percent-decoded to UTF-8, plain values checked for printable ASCII. Fails
// with the command's own code for a bad request.
Result<HeaderMap> decode_raw_headers(const RawSpec& spec, const HeaderMap& sent);

}  // namespace vorn
