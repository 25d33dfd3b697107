/*
 * Converts the library's path strings to forward slashes and runs the file operations on the
 * result. The functions that take a path pass it through toNativeSeparators before the system sees
 * it; safeFileComponent works on a bare name instead. No state is kept between calls, and failures
 * come back as a bool, an int or an error_code.
 */
#include "platform/fs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velk::platform {

std::string toNativeSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return toNativeSeparators(folder + name);
}

std::string safeFileComponent(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  // Reading bytes as unsigned keeps those from 0x80 up, as in UTF-8 names, from turning negative
  // and matching c < 0x20.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) {
      out.push_back('_');
    } else if (c == '.' && !out.empty() && out.back() == '.') {
      // Dots in a row could name a parent folder once joined: the pair becomes one '_'.
      out.back() = '_';
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // With ec given, a failed lookup does not throw; it counts as "does not exist".
  return std::filesystem::exists(toNativeSeparators(path), ec);
}

bool writeFileReplacing(const std::string& path, const std::string& content) {
  const std::string target = toNativeSeparators(path);
  const std::string temp = target + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    // The flush above brings out buffered write errors, such as a full disk, before the rename can
    // replace the old file.
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

namespace {

namespace stdfs = std::filesystem;

// Only entries whose own status says "directory" are entered; a link to a folder is a link.
void removeEntry(const stdfs::path& path, std::error_code& ec) {
  const stdfs::file_status status = stdfs::symlink_status(path, ec);
  if (ec) return;
  if (status.type() == stdfs::file_type::directory) {
    // The children are listed first, so the folder is not changed while it is being iterated.
    std::vector<stdfs::path> children;
    for (stdfs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path());
    if (ec) return;
    for (const auto& child : children) {
      removeEntry(child, ec);
      if (ec) return;
    }
  }
  stdfs::remove(path, ec);
}

}  // namespace

void removeTreeNoFollow(const std::string& path, std::error_code& ec) {
  ec.clear();
  const stdfs::path target(toNativeSeparators(path));
  std::error_code statusError;
  // Other status errors are not reported here: removeEntry asks again and puts them in ec.
  if (stdfs::symlink_status(target, statusError).type() == stdfs::file_type::not_found) return;
  removeEntry(target, ec);
}

int setCurrentDirectory(const std::string& path) { return ::chdir(toNativeSeparators(path).c_str()); }

}  // namespace velk::platform
