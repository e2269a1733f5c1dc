# Compiler settings shared by every target of the project.

# Warnings as errors for our own code. Call on every target we write.
function(zk_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -Werror>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Werror>)
  # clang, used only by the fuzz build, also reports what it sees unused,
  # and a "simd" loop its sanitised -O1 build does not vectorise; shown, but
  # not an error there.
  if(ZK_BUILD_FUZZ)
    target_compile_options(${target} PRIVATE -Wno-error=unused-const-variable -Wno-error=unused-private-field
                                             -Wno-error=pass-failed)
  endif()
endfunction()

if(ZK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ZK_SANITIZER_ADDRESS=1)
elseif(ZK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(ZK_SANITIZER_THREAD=1)
elseif(NOT ZK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZK_SANITIZE must be '', 'address' or 'thread'")
endif()

# Shared objects must not leave undefined symbols to the loading process
# (clang's sanitizer runtimes of the fuzz build live in the executable only).
if(NOT ZK_BUILD_FUZZ)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--no-undefined>)
endif()
