// Rules for the names that come from the user or the web interface. Vaults
// travel between systems, so names Windows cannot store are refused here too.
#pragma once

#include <string_view>

namespace vorn {

// Not empty, valid UTF-8, no control characters (below U+0020, U+007F to
// U+009F), none of < > : " / \ | ? * and not a Windows device name. Also the
// rule for material and export file names.
bool is_valid_common_name(std::string_view name);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM/LPT followed by one of 0-9 ¹ ² ³,
// judged on the part before the first "." with trailing spaces removed,
// ignoring case.
bool is_device_name(std::string_view name);

// At most 120 bytes, no leading ".", common rule.
bool is_valid_lecture_name(std::string_view name);

// At most 180 bytes, no leading ".", common rule, not "最近". "未分类" is valid:
// it addresses the default folder.
bool is_valid_folder_name(std::string_view name);

// One of the ten files a lecture directory may hold.
bool is_lecture_file_name(std::string_view name);

}  // namespace vorn
