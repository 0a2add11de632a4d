// What the program is called and the files it is made with: the window's
// title, the prefix of its lines on standard error, its seven sounds and the
// sizes of its icon. The generators, the
// program, the build (which reads this file) and the tests take them from
// here.
#pragma once

#include <array>

namespace kyrrowen {

// The window's caption and the caption of the program's message boxes.
inline constexpr const char* kProgramTitle = "Kyrrowen";
// Begins each line the program writes on standard error: the command's name,
// as Unix tools do.
inline constexpr const char* kErrorPrefix = "kyrrowen: ";

// Looked up by these names in the working directory.
inline constexpr const char* kIgniteSound = "fx4.wav";
inline constexpr const char* kRetractSound = "fx5.wav";
inline constexpr std::array<const char*, 5> kSwingSounds{"Spin 1.wav", "Spin 2.wav", "Spin 3.wav", "Spin 4.wav",
                                                         "Spin 5.wav"};

// The icon's images, in pixels square.
inline constexpr std::array<int, 4> kIconSizes{16, 32, 48, 128};

}  // namespace kyrrowen
