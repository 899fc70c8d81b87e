# One place for the compile settings every target of ours shares.
add_library(brindle_compile_settings INTERFACE)
target_compile_features(brindle_compile_settings INTERFACE cxx_std_17)
target_compile_definitions(brindle_compile_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_USE_QSTRINGBUILDER
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060000)
target_compile_options(brindle_compile_settings INTERFACE
    -Wall -Wextra -Wold-style-cast -Wshadow -Wnon-virtual-dtor)
if(BRINDLE_WERROR)
    target_compile_options(brindle_compile_settings INTERFACE -Werror)
endif()
if(BRINDLE_SANITIZE)
    target_compile_options(brindle_compile_settings INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(brindle_compile_settings INTERFACE -fsanitize=address,undefined)
endif()
