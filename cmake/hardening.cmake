# The hardening flags that Debian builds its own packages with: programs
# linked as position-independent executables, relocations made read-only
# and every symbol bound at start (-z relro, -z now), the checked forms of
# the C library's copying and formatting calls (_FORTIFY_SOURCE), stack
# protector and stack clash probes, and branch protection where the
# processor has it.
#
# The flags come from dpkg-buildflags when the host has it, asked for every
# hardening feature (hardening=+all), so that a distribution's newer
# defaults carry over.  What an older dpkg-buildflags leaves out, and the
# whole list on a host without it, comes from the list below, so a plain
# build and the package's build get the same flags.  The optimisation and
# debugging flags dpkg-buildflags gives (-g -O2) are left out: the build
# type chooses those (Release: -O3).
#
# Sanitizer and fuzz builds stay without them: the sanitizers check every
# access themselves, and _FORTIFY_SOURCE's checked calls would go past some
# of their checks.  A Debug build is without them unless asked for, and then
# without _FORTIFY_SOURCE, which needs optimisation.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR TELVARN_SANITIZE OR TELVARN_FUZZ)
  set(telvarn_harden_default OFF)
else()
  set(telvarn_harden_default ON)
endif()
option(TELVARN_HARDEN
  "Build with the distribution's hardening flags (on for an optimised build without sanitizers)"
  ${telvarn_harden_default})
find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)

# The words of dpkg-buildflags' VARIABLE (CPPFLAGS, CXXFLAGS, ...) in OUT,
# without its optimisation and debugging flags; OUT is unset when
# dpkg-buildflags is missing or fails.
function(telvarn_dpkg_buildflags variable out)
  unset(${out} PARENT_SCOPE)
  if(NOT DPKG_BUILDFLAGS_EXECUTABLE OR NOT EXISTS "${DPKG_BUILDFLAGS_EXECUTABLE}")
    return()
  endif()
  # dpkg-buildflags maps the directory it runs in to "." in the debugging
  # information, so it runs in the top of the tree.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${variable}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    return()
  endif()
  separate_arguments(words UNIX_COMMAND "${text}")
  list(FILTER words EXCLUDE REGEX "^-(O|g)")
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# LIST with each word of ARGN that it lacks appended.
macro(telvarn_append_missing list)
  foreach(word ${ARGN})
    if(NOT word IN_LIST ${list})
      list(APPEND ${list} ${word})
    endif()
  endforeach()
endmacro()

# The fortification level: 3 (sizes known only when the program runs are
# checked too) where the compiler can work them out, else 2.  Any level
# that dpkg-buildflags gave, or that the compiler defines by itself, gives
# way to it.
function(telvarn_fortify_flags out)
  check_cxx_source_compiles([[
#if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
#error no run-time object sizes
#endif
int main() { return 0; }]] TELVARN_HAS_DYNAMIC_OBJECT_SIZE)
  if(TELVARN_HAS_DYNAMIC_OBJECT_SIZE)
    set(${out} -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 PARENT_SCOPE)
  else()
    set(${out} -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 PARENT_SCOPE)
  endif()
endfunction()

# The compiler flags of the list that this compiler takes, in OUT.
function(telvarn_supported_compile_flags out)
  set(flags -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -fstack-protector-strong -Wformat
            -Werror=format-security -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND flags -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND flags -mbranch-protection=standard)
  endif()
  # -Werror=format-security is ignored, with a warning, without -Wformat.
  set(CMAKE_REQUIRED_FLAGS -Wformat)
  set(supported "")
  foreach(flag ${flags})
    string(REGEX REPLACE "=/.*" "" name "${flag}")
    string(MAKE_C_IDENTIFIER "TELVARN_TAKES${name}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      list(APPEND supported ${flag})
    endif()
  endforeach()
  set(${out} "${supported}" PARENT_SCOPE)
endfunction()

# Every program a position-independent executable: the code of programs and
# of the static libraries they are made of compiled as such (-fPIE, which
# unlike -fPIC lets calls within a program be inlined and bound directly),
# and the programs linked so (-pie), asked of the compiler and linker rather
# than left to their defaults.  Shared libraries keep CMake's -fPIC.
function(telvarn_position_independent_programs)
  check_pie_supported(OUTPUT_VARIABLE why LANGUAGES C CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(STATUS "Hardening flags: the linker makes no position-independent executables: ${why}")
    return()
  endif()
  set(shared "$<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>>")
  add_compile_options("$<$<NOT:${shared}>:-fPIE>")
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
endfunction()

# TELVARN_HARDENED tells the tests whether the programs were built so.
set(TELVARN_HARDENED OFF)
if(TELVARN_HARDEN AND (TELVARN_SANITIZE OR TELVARN_FUZZ))
  message(STATUS "Hardening flags: left out of the sanitizer build")
elseif(TELVARN_HARDEN)
  telvarn_dpkg_buildflags(CPPFLAGS cppflags)
  telvarn_dpkg_buildflags(CFLAGS cflags)
  telvarn_dpkg_buildflags(CXXFLAGS cxxflags)
  telvarn_dpkg_buildflags(LDFLAGS ldflags)
  if(DEFINED cxxflags)
    set(origin "dpkg-buildflags")
  else()
    set(origin "the built-in list (no dpkg-buildflags)")
  endif()

  list(FILTER cppflags EXCLUDE REGEX "^-[DU]_FORTIFY_SOURCE")
  telvarn_append_missing(cppflags -Wdate-time)
  telvarn_fortify_flags(fortify)

  telvarn_supported_compile_flags(compile_flags)
  telvarn_append_missing(cflags ${compile_flags})
  telvarn_append_missing(cxxflags ${compile_flags})
  telvarn_append_missing(ldflags -Wl,-z,relro -Wl,-z,now)

  add_compile_options(${cppflags})
  foreach(flag ${fortify})
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  endforeach()
  foreach(flag ${cflags})
    add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
  endforeach()
  foreach(flag ${cxxflags})
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
  endforeach()
  add_link_options(${ldflags})
  telvarn_position_independent_programs()
  set(TELVARN_HARDENED ON)

  list(JOIN cppflags " " shown_cpp)
  list(JOIN fortify " " shown_fortify)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(shown_fortify "(no _FORTIFY_SOURCE without optimisation)")
  endif()
  list(JOIN cxxflags " " shown_cxx)
  list(JOIN ldflags " " shown_ld)
  message(STATUS
    "Hardening flags from ${origin}: ${shown_cpp} ${shown_fortify} ${shown_cxx} ${shown_ld}")
endif()
