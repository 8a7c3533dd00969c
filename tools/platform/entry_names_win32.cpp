// Command-line tools on Windows: names that Windows turns into a device or into another name, paths
// past its length limit, and files told apart by volume serial number and file index.
// Depends on windows.h; paths are passed on as ANSI strings, like the engine's.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "entry_names_platform.h"

namespace Norvo {
namespace Platform {

namespace {

// Names Windows opens as a device in any folder, whatever the extension and letter case. The digit
// may also be a superscript one, two or three, written in the ANSI code page or in UTF-8.
const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
const char* const kNumberedDevices[] = {"com", "lpt"};
const char* const kDeviceDigits[] = {"0", "1", "2",    "3",    "4",    "5",        "6",        "7",
                                     "8", "9", "\xb9", "\xb2", "\xb3", "\xc2\xb9", "\xc2\xb2", "\xc2\xb3"};
// Characters a Windows file name cannot hold (':' would name a stream of another file instead).
const char* const kReservedCharacters = "<>:\"|?*";
// A path and its folder must stay below MAX_PATH; a folder leaves room for an 8.3 name besides.
const size_t kMaxFilePath = MAX_PATH - 1;
const size_t kMaxFolderPath = MAX_PATH - 12 - 1;

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isDevice(const std::string& component) {
    // The part before the first dot, with the spaces before that dot dropped, names the device.
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = lower(base);
    for (const char* device : kDevices) {
        if (base == device) return true;
    }
    for (const char* device : kNumberedDevices) {
        for (const char* digit : kDeviceDigits) {
            if (base == std::string(device) + digit) return true;
        }
    }
    return false;
}

// The length of the path as Windows completes it (from the working directory), in characters, or 0.
// Asked in UTF-16: the ANSI call itself gives up on paths past the limit.
size_t fullLength(const std::string& path) {
    const int count = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (count <= 0) return 0;
    std::wstring wide(size_t(count), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], count);
    wchar_t buffer[4];
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 4, buffer, nullptr);
    // With a buffer too small the answer is the size needed, terminator included.
    return needed > 4 ? needed - 1 : needed;
}

}  // namespace

std::string unwritableEntryReason(const std::string& name, const std::string& target) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(start, end - start);
        if (isDevice(component)) return "'" + component + "' is a device name on Windows";
        if (component.find_first_of(kReservedCharacters) != std::string::npos) {
            return "'" + component + "' holds a character Windows does not allow in a name (< > : \" | ? *)";
        }
        if (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
            return "'" + component + "' ends in a dot or a space, which Windows drops from a name";
        }
        start = end + 1;
    }
    const size_t length = fullLength(target);
    const size_t separator = target.find_last_of("/\\");
    const size_t folderLength = separator == std::string::npos ? 0 : fullLength(target.substr(0, separator));
    if (length > kMaxFilePath || folderLength > kMaxFolderPath) {
        return "its path would be " + std::to_string(length) +
               " characters long, past what Windows allows (" + std::to_string(kMaxFilePath) + ", and " +
               std::to_string(kMaxFolderPath) + " for its folder); extract into a folder with a shorter path";
    }
    return std::string();
}

std::string fileIdentity(const std::string& path) {
    // Opened for no access at all: only its identity is read. A folder needs backup semantics.
    HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known) return std::string();
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

}  // namespace Platform
}  // namespace Norvo
