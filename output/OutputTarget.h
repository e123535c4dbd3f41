#pragma once

#include <string>

// Checks of where output will go, made before anything is written. Each
// returns what is wrong, for a message after the option's name, or an empty
// string when nothing is.

// A file created only later: its folder must exist and be writable, and it
// must not be a folder itself ("'x' is a folder", "cannot write 'x': its
// folder does not exist").
std::string FileTargetProblem(const std::string& path);
// A folder that is made when missing: its parent must be a writable folder;
// when it exists, it must be a writable folder.
std::string FolderTargetProblem(const std::string& path);

// Whether path names a regular file, or nothing yet.
bool IsRegularOrMissing(const std::string& path);
bool IsRegular(const std::string& path);
// Whether this process's standard output is the file at path.
bool StandardOutputIs(const std::string& path);
