# Flags every target of ours gets through velmora_defaults.
add_library(velmora_defaults INTERFACE)
target_compile_options(velmora_defaults INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(VELMORA_WERROR)
  target_compile_options(velmora_defaults INTERFACE -Werror)
endif()
if(VELMORA_SANITIZE)
  target_compile_options(velmora_defaults INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(velmora_defaults INTERFACE -fsanitize=address,undefined)
endif()
# A section per function, so that the program's link can place the functions it runs while it
# starts together (src/main/startup_order.ld).
if(NOT VELMORA_SANITIZE)
  target_compile_options(velmora_defaults INTERFACE -ffunction-sections)
endif()
