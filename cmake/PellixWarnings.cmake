# Warning and sanitizer flags shared by every target of the project.
add_library(pellix_flags INTERFACE)
target_compile_options(pellix_flags INTERFACE -Wall -Wextra -Werror)
# In a unity build every source is an included file, where GCC takes a type of a source's
# anonymous namespace used by a class outside it (a test fixture's base) for a header's fault.
if(PELLIX_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pellix_flags INTERFACE -Wno-subobject-linkage)
endif()

if(PELLIX_SANITIZE AND PELLIX_TSAN)
  message(FATAL_ERROR "PELLIX_SANITIZE and PELLIX_TSAN cannot be combined")
endif()
if(PELLIX_SANITIZE)
  target_compile_options(pellix_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(pellix_flags INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(pellix_flags INTERFACE PELLIX_SANITIZER_BUILD=1)
endif()
# GCC's flow analysis sees through the sanitizers' instrumentation poorly and reports
# maybe-uninitialized inside libstdc++ (std::regex, std::function) at -O2; those are not ours.
if((PELLIX_SANITIZE OR PELLIX_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(pellix_flags INTERFACE -Wno-maybe-uninitialized)
endif()
if(PELLIX_TSAN)
  target_compile_options(pellix_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(pellix_flags INTERFACE -fsanitize=thread)
  target_compile_definitions(pellix_flags INTERFACE PELLIX_SANITIZER_BUILD=1 PELLIX_TSAN_BUILD=1)
endif()
# The fuzzing build: every library instrumented for libFuzzer's coverage and checked by ASan and
# UBSan; warnings stay warnings there (its compiler is Clang, the others' GCC).
if(PELLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PELLIX_FUZZ needs Clang (CXX=clang++-14)")
  endif()
  target_compile_options(pellix_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-error)
  target_link_options(pellix_flags INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(pellix_flags INTERFACE PELLIX_SANITIZER_BUILD=1)
endif()
