#pragma once
// The rules a "tasks.xml" and its level marker files must keep for every
// task to be playable, checked without a drawing: codes, keys, names usable
// as file names, dialogs, page images, known designs and marker types, one
// PLAYER on the ground, stars present and standing on reachable heights,
// steps of at most one height unit, every platform and star within a
// comfortable jump of the loops a child draws (LevelReach.h), triggers that
// wait behind the stars, and the limits on markers, platforms and elevators.
//
// The data builder runs it before it installs "tasks.xml" and refuses a file
// that breaks a rule; the tests run it on the shipped data.
#include <filesystem>
#include <string>
#include <vector>

namespace taskcheck {

// Checks "tasks.xml" and the marker files it names in the folder `sources`;
// page images are looked for in `textures` (the data builder makes them).
// Returns one line per broken rule, naming the file, the task (index and
// name), the marker where one is at fault, and the rule; empty when all hold.
std::vector<std::string> CheckTasks(const std::filesystem::path& sources, const std::filesystem::path& textures);

}  // namespace taskcheck
