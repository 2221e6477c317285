# The platform layer's sources, chosen by system: the shared files of
# src/platform, then one file per concern from src/platform/posix or
# src/platform/windows. Sets
#   MARVOT_PLATFORM_SOURCES       the library's (every product's) part
#   MARVOT_PLATFORM_TOOL_SOURCES  the command-line program's part
#   MARVOT_PROCESS_END_EXIT / MARVOT_PROCESS_END_UNWIND
#                                 the two ways a process end can be built

if(WIN32)
  set(MARVOT_PLATFORM_SYSTEM windows)
else()
  set(MARVOT_PLATFORM_SYSTEM posix)
endif()
set(MARVOT_PROCESS_END_EXIT src/platform/process_exit.cpp)
set(MARVOT_PROCESS_END_UNWIND src/platform/process_unwind.cpp)
if(MARVOT_END_PROCESS_UNWINDS)
  set(MARVOT_PROCESS_END ${MARVOT_PROCESS_END_UNWIND})
else()
  set(MARVOT_PROCESS_END ${MARVOT_PROCESS_END_EXIT})
endif()

set(MARVOT_PLATFORM_SOURCES
  src/platform/raw_file.cpp
  src/platform/fault_injection.cpp
  src/platform/text_writer.cpp
  src/platform/text_reader.cpp
  src/platform/hash_seed.cpp
  src/platform/threads.cpp
  ${MARVOT_PROCESS_END}
  src/platform/${MARVOT_PLATFORM_SYSTEM}/raw_file.cpp
  src/platform/${MARVOT_PLATFORM_SYSTEM}/file_identity.cpp
  src/platform/${MARVOT_PLATFORM_SYSTEM}/memory.cpp
  src/platform/${MARVOT_PLATFORM_SYSTEM}/threads.cpp)

# Only the program replaces its outputs and asks about its terminal.
set(MARVOT_PLATFORM_TOOL_SOURCES
  src/platform/${MARVOT_PLATFORM_SYSTEM}/console.cpp
  src/platform/${MARVOT_PLATFORM_SYSTEM}/file_replace.cpp)
