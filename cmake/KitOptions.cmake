# Compiler settings shared by every target of ours.

# Every kit folder is on the include path, as the platform's headers were:
# programs write #include <Message.h>, <Window.h>, ...
set(KIT_INCLUDE_DIRS
  ${CMAKE_SOURCE_DIR}/kit/support
  ${CMAKE_SOURCE_DIR}/kit/app
  ${CMAKE_SOURCE_DIR}/kit/storage
  ${CMAKE_SOURCE_DIR}/kit/media
  ${CMAKE_SOURCE_DIR}/kit/interface
  ${CMAKE_SOURCE_DIR}/kit/translation
  ${CMAKE_SOURCE_DIR}/kit/tracker)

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

if(KIT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# kit_target(<target>): our warnings and the kit's include path.
function(kit_target target)
  target_compile_options(${target} PRIVATE ${KIT_WARNINGS})
  target_include_directories(${target} PUBLIC ${KIT_INCLUDE_DIRS})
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    EXTRA_ARGS --gtest_shuffle
    PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "KIT_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
