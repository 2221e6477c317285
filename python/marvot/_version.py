"""The package's version, the C library's: kept equal to the version macros
of marvot_navigate.h (the CMake build stops when they differ)."""
__version__ = "1.0.0"
