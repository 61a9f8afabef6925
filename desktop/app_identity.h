#pragma once

// The program's name among freedesktop programs, in reverse-DNS form: its desktop entry
// (<appId>.desktop), icon and AppStream metadata (<appId>.metainfo.xml) are installed under it,
// and it tells the desktop portal who it is by it. The build reads it from here too.
inline constexpr char appId[] = "io.github.zandrell.Zandrell";
