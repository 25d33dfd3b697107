// File-system helpers: the library's "folder + name" paths and safe name components.
#pragma once

#include <string>
#include <system_error>

namespace velk::platform {

// The data folder the library starts with.
inline constexpr const char* kDefaultDataFolder = "Data/";
inline constexpr const char* kDefaultEngineFolder = "APITavin/";

// Plain concatenation of a folder string (which carries its own trailing separator, or not)
// and a file name, with every '\\' turned into '/'.
std::string joinPath(const std::string& folder, const std::string& name);

// Turns '\\' into '/'.
std::string toNativeSeparators(std::string path);

// Makes a device- or host-supplied name safe to use inside one file name: no '/', '\\',
// control characters or ".." survive, so the name can never reach outside its folder.
std::string safeFileComponent(const std::string& name);

bool fileExists(const std::string& path);

// Writes content to a temporary file beside path and renames it over path, so a failed
// write never leaves a half-written file in place of the old one. False when the file
// cannot be written (the old file, if any, is untouched).
bool writeFileReplacing(const std::string& path, const std::string& content);

// Removes path with everything in it without following any symbolic link: a link, inside or
// as path itself, is removed as a link and what it points to stays. Nothing happens when path
// does not exist; ec tells the first failure.
void removeTreeNoFollow(const std::string& path, std::error_code& ec);

// Sets the process's current directory; 0 on success as the platform call answers.
int setCurrentDirectory(const std::string& path);

}  // namespace velk::platform
