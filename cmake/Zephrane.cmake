# Shared helpers for the subsystem folders.

# Warnings for every target of ours; errors too when ZEPHRANE_WERROR is on (CI).
function(zephrane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(ZEPHRANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One static library per subsystem folder, made of every .cpp in it.
# Usage: zephrane_library(NAME DEPENDS lib... [PRIVATE_DEPENDS lib...])
function(zephrane_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(NOT sources)
    # A subsystem with no code yet still links its dependencies through.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_PRIVATE_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  zephrane_warnings(${name})
endfunction()

# AddressSanitizer with UndefinedBehaviorSanitizer over every target, for the
# checked test run (a build folder of its own: see test.sh).
option(ZEPHRANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ZEPHRANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer over every target, for the tests of the threads (the
# thresholder's worker, the camera kits' delivery, the worker-thread base):
#   cmake -S . -B build-tsan -DZEPHRANE_SANITIZE_THREAD=ON
#   cmake --build build-tsan --target core_tests platform_tests capture_tests
#   cd build-tsan && ctest -R "Thread|Camera|VideoCapture2" -E CrashLog
# The crash-log tests are left out: the sanitizer reports the crash
# handler's stack walk as unsafe inside a signal.
# Without warnings as errors: the instrumentation trips false bounds
# warnings in the standard library. It cannot be combined with
# AddressSanitizer.
option(ZEPHRANE_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(ZEPHRANE_SANITIZE_THREAD)
  if(ZEPHRANE_SANITIZE)
    message(FATAL_ERROR "ZEPHRANE_SANITIZE and ZEPHRANE_SANITIZE_THREAD cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
