# Compiler settings and the helpers every CMakeLists.txt of the tree uses.
#
# The kit is built in layers, each folder one shared library:
#
#   kit_support ← kit_app ← kit_storage ← kit_media ← kit_interface
#     ← kit_interface_x11 (a display backend; only programs that want X link it)
#     ← kit_translation ← kit_tracker ← the server and the other deliverables
#
# A library sees its own folder's headers and those of the libraries it
# links, nothing else: there is no global include path. Headers are included
# by bare name (#include <Message.h>), so an include from a layer above is a
# build error in the layer below. Programs, tests, benchmarks and fuzz
# targets likewise see the headers of what they link.
#
# Helpers:
#   kit_library(<target> SOURCES ... [LAYERS <kit libraries below>]
#               [LIBS <other libraries>] [HEADERS <installed headers>]
#               [DESCRIPTION <text>])
#       A kit layer: a shared library (the add-ons of the deliverables load
#       into their host and must share its one copy of the kit) whose folder
#       is its public include folder, linking LAYERS publicly and LIBS
#       privately. Installs the library, its headers (default: every *.h of
#       the folder, not of its sub-folders) into include/kit, and a
#       pkg-config file bellwether-<target with - for _>.pc that requires
#       those of LAYERS. Also makes <target>_static, an archive of the same
#       objects (not installed) that brings in the _static archives of
#       LAYERS and LIBS, for programs linked with STATIC_KIT.
#   kit_target(<target>)
#       Our warnings on any target of ours (kit_library, kit_test and
#       kit_program call it).
#   kit_program(<target> SOURCES ... LIBS ... [INSTALL] [STATIC_KIT])
#       A program of the system linking LIBS (kit libraries or others);
#       INSTALL puts it into <prefix>/bin. STATIC_KIT links the kit into the
#       program itself (see kit_layers) instead of loading its libraries.
#   kit_layers(<variable> <kit libraries>...)
#       Sets <variable> to the kit libraries as the program being linked
#       wants them: the shared libraries, or their _static archives in a
#       STATIC_KIT program. A library of the system that such a program
#       links names its kit libraries this way.
#   kit_test(<name> SOURCES ... LIBS ... [TIMEOUT seconds])
#       A GoogleTest program run by CTest, see below.

set(KIT_WARNINGS -Wall -Wextra -Werror -Wno-multichar)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 reports false overlaps inside std::string's own copies
  # (-Wrestrict); keep the warning visible but not fatal.
  list(APPEND KIT_WARNINGS -Wno-error=restrict)
endif()
if(KIT_FUZZ)
  # Fuzz builds use clang, whose warnings differ from the compiler CI builds with.
  set(KIT_WARNINGS -Wall -Wno-multichar)
endif()

if(KIT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KIT_TSAN)
  if(KIT_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer: set one of KIT_TSAN and KIT_SANITIZE")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KIT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Installed programs find the kit's libraries relative to themselves, so an
# installed tree can be moved (or installed with --prefix elsewhere); the
# libraries find each other in their own folder. The build tree uses
# CMake's absolute build RPATHs.
set(KIT_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kit)
file(RELATIVE_PATH KIT_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${KIT_BIN_TO_LIB}")
set(KIT_PKGCONFIG_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/kit.pc.in)
file(RELATIVE_PATH KIT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})

function(kit_target target)
  target_compile_options(${target} PRIVATE ${KIT_WARNINGS})
endfunction()

# The kit's libraries and the programs bind every function they call from
# another library when they are loaded (-z now), not at its first call: a
# lazy binding searches the symbol tables of every library of the process
# (some sixty in the server), and a fresh server's first notice made
# hundreds of them, 0.3-0.4 ms in all, while its sender waited. Loading
# takes that much longer instead.
set(KIT_BIND_NOW -Wl,-z,now)

# The kit's libraries and programs keep the code that a server runs from its
# start until it idles together: each function is compiled into a section of
# its own and lld links them in the order of cmake/startup-order.txt
# (written by cmake/startup-order.sh from a profile of a fresh server), the
# rest after. A library's pages are read into memory around each first use
# (64 KiB around each page fault), so start-up code spread over the whole
# library made nearly all of it resident: kit_app 412 of its 416 KiB of
# code. Names in the file that a library lacks are passed over; code added
# since the file was written only lands among the rest. early-code.ld puts
# _init and the PLT before that code (lld puts them after the end).
set(KIT_STARTUP_ORDER ${CMAKE_CURRENT_LIST_DIR}/startup-order.txt)
set(KIT_EARLY_CODE ${CMAKE_CURRENT_LIST_DIR}/early-code.ld)
set(KIT_CODE_LAYOUT_COMPILE -ffunction-sections)
set(KIT_CODE_LAYOUT_LINK -fuse-ld=lld -Wl,--symbol-ordering-file=${KIT_STARTUP_ORDER}
  -Wl,--no-warn-symbol-ordering -Wl,-T,${KIT_EARLY_CODE})

function(kit_code_layout target)
  target_compile_options(${target} PRIVATE ${KIT_CODE_LAYOUT_COMPILE})
  target_link_options(${target} PRIVATE ${KIT_CODE_LAYOUT_LINK})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KIT_STARTUP_ORDER} ${KIT_EARLY_CODE})
endfunction()

# A program that runs alone, the server above all, links the kit into
# itself (kit_program's STATIC_KIT) rather than loading the eight kit
# libraries: each loaded library costs resident pages of its own (its
# symbol tables, read by every lookup the loader makes; the 64 KiB read in
# around the first use of each of its segments; its relocated data), and a
# call from one layer into another is a symbol the loader looks up at start.
# A fresh server linked so is resident about 600 KiB smaller at idle and
# starts a few ms sooner. Programs that load add-ons (the hosts), the add-ons
# and the tests keep the shared libraries, so that a host and its add-ons
# share one copy of the kit. kit_layers picks the variant by the property
# KIT_STATIC_KIT of the program being linked.
function(kit_layers var)
  set(layers "")
  foreach(layer ${ARGN})
    list(APPEND layers "$<IF:$<BOOL:$<TARGET_PROPERTY:KIT_STATIC_KIT>>,${layer}_static,${layer}>")
  endforeach()
  set(${var} ${layers} PARENT_SCOPE)
endfunction()

function(kit_library target)
  cmake_parse_arguments(L "" "DESCRIPTION" "SOURCES;LAYERS;LIBS;HEADERS" ${ARGN})
  add_library(${target} SHARED ${L_SOURCES})
  kit_target(${target})
  target_link_options(${target} PRIVATE ${KIT_BIND_NOW})
  kit_code_layout(${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${KIT_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PUBLIC ${L_LAYERS} PRIVATE ${L_LIBS})

  # The same objects (position-independent, as every object of the tree)
  # as an archive for STATIC_KIT programs.
  add_library(${target}_static STATIC $<TARGET_OBJECTS:${target}>)
  target_include_directories(${target}_static PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>)
  foreach(layer ${L_LAYERS})
    target_link_libraries(${target}_static PUBLIC ${layer}_static)
  endforeach()
  target_link_libraries(${target}_static PUBLIC ${L_LIBS})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

  if(NOT L_HEADERS)
    file(GLOB L_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  install(FILES ${L_HEADERS} DESTINATION ${KIT_INSTALL_INCLUDEDIR})

  # The pkg-config file: bellwether-kit-app.pc for kit_app, and so on.
  string(REPLACE "_" "-" KIT_PC_NAME "bellwether-${target}")
  set(KIT_PC_REQUIRES "")
  foreach(layer ${L_LAYERS})
    string(REPLACE "_" "-" name "bellwether-${layer}")
    list(APPEND KIT_PC_REQUIRES ${name})
  endforeach()
  list(JOIN KIT_PC_REQUIRES " " KIT_PC_REQUIRES)
  set(KIT_PC_LIBRARY ${target})
  set(KIT_PC_DESCRIPTION "${L_DESCRIPTION}")
  configure_file(${KIT_PKGCONFIG_TEMPLATE} ${CMAKE_CURRENT_BINARY_DIR}/${KIT_PC_NAME}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${KIT_PC_NAME}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# A STATIC_KIT program also links the C++ runtime (libstdc++ and libgcc's
# unwinder) into itself: of libstdc++.so a fresh server had about 1 MiB
# resident (its symbol tables, which the loader reads for the lookups of
# its own relocations, and a 64 KiB window around each of the few
# functions called at start), for which the program now carries only the
# parts it uses. No library that a server loads at start uses libstdc++;
# one opened later that does (librsvg's XML parser pulls in ICU) gets the
# shared libstdc++ as its own, and no C++ object or exception passes
# between the two. Sanitizer builds keep the shared runtime, which their
# interceptors expect.
set(KIT_STATIC_RUNTIME "")
if(NOT KIT_SANITIZE AND NOT KIT_TSAN AND NOT KIT_FUZZ)
  set(KIT_STATIC_RUNTIME -static-libstdc++ -static-libgcc)
endif()

function(kit_program target)
  cmake_parse_arguments(P "INSTALL;STATIC_KIT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  set_target_properties(${target} PROPERTIES KIT_STATIC_KIT ${P_STATIC_KIT})
  if(P_STATIC_KIT)
    target_link_options(${target} PRIVATE ${KIT_STATIC_RUNTIME})
  endif()
  kit_target(${target})
  target_link_options(${target} PRIVATE ${KIT_BIND_NOW})
  kit_code_layout(${target})
  target_link_libraries(${target} PRIVATE ${P_LIBS} Threads::Threads)
  if(P_INSTALL)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# kit_test(<name> SOURCES ... LIBS ...): a GoogleTest program run by CTest,
# one CTest test per test case, each in its own process with its own HOME
# and XDG directories (tests/support/TestMain.cpp) and a watchdog.
function(kit_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kit_target(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kit_test_main GTest::gtest Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Sanitizer builds excuse the uninstrumented libraries (tests/support/*.supp)
  # however ctest is run; child processes inherit the setting. (A property
  # of its own: gtest_discover_tests keeps only one ENVIRONMENT entry.)
  set(sanitizer_environment "KIT_TEST_NO_SANITIZER=unset:")
  if(KIT_SANITIZE)
    set(sanitizer_environment "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp")
  elseif(KIT_TSAN)
    set(sanitizer_environment "TSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/support/tsan.supp halt_on_error=1")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    EXTRA_ARGS --gtest_shuffle
    PROPERTIES TIMEOUT ${T_TIMEOUT}
      LABELS ${name}
      ENVIRONMENT "KIT_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
      ENVIRONMENT_MODIFICATION "${sanitizer_environment}")
endfunction()
