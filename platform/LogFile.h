#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tarvex {

class Profile;

// The folder of the station's logs: the profile's "LogPath" of "Settings" when it
// is set (a relative one is taken from the profile's folder), else
// $XDG_DATA_HOME/Tarvex (~/.local/share/Tarvex). Not created here.
std::filesystem::path LogFolder(const Profile& profile);

// A typed value as a log field: a comma, a semicolon or a line break (CR LF, CR
// or LF) becomes one blank, so the value can never split a record.
std::string CleanLogValue(std::string_view value);

// UTF-8 text in Windows-1252, the logs' character set; a character that it cannot
// hold, or a byte that is no UTF-8, becomes "?".
std::string ToWindows1252(std::string_view utf8);

// Appends `block` to the log at `path` in one write, under an exclusive lock on
// the file, with `header` first when the file is empty: two stations appending at
// once never interleave, and a new file gets one header. The folder is created
// when missing. Returns "" or what went wrong; a write cut short is taken back.
std::string AppendToLog(const std::filesystem::path& path, std::string_view header,
                        std::string_view block);

// What one append asks while it holds the log's lock, so that a block that more
// than one process may write goes in once: `wanted` before anything is written
// (false: nothing is written, and "" is returned), `alreadyThere` lets a block the
// file holds already stand for the write, and `done` runs after the block is in.
struct AppendOnce {
    std::function<bool()> wanted;
    bool alreadyThere = false;
    std::function<void()> done;
};
std::string AppendToLog(const std::filesystem::path& path, std::string_view header,
                        std::string_view block, const AppendOnce& once);

// A file-size limit ends a write with an error the caller handles instead of
// ending the program: the programs call it first thing, and every log append
// makes sure of it.
void TakeFileSizeLimitAsAnError();

}  // namespace tarvex
