#pragma once

#include <QString>

// The user's own folders (one implementation per platform). Under the XDG base-directory
// rule a variable that holds a relative path is not valid and is ignored, so that a
// relative value never makes a folder of its own in every folder the program starts from.

// ~/.config, or $XDG_CONFIG_HOME; %LOCALAPPDATA% on Windows.
QString userConfigFolder();
// ~/.local/share, or $XDG_DATA_HOME; %LOCALAPPDATA% on Windows.
QString userDataFolder();
// ~/.cache, or $XDG_CACHE_HOME; %LOCALAPPDATA%\cache on Windows.
QString userCacheFolder();
// $XDG_RUNTIME_DIR where it is an absolute path; empty otherwise and on Windows.
QString userRuntimeFolder();
