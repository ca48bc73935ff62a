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
