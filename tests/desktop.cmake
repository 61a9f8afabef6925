# Tests of the desktop area.
