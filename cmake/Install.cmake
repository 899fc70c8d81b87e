# What `cmake --install` puts under the prefix: both programs, and the desktop entry, the
# AppStream metainfo and the icons that make Brindle a desktop application.
include(GNUInstallDirs)

set(BRINDLE_APP_ID net.example.brindle)
set(BRINDLE_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS brindle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(BRINDLE_BUILD_UI)
    install(TARGETS brindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${BRINDLE_DESKTOP_DIR}/${BRINDLE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRINDLE_DESKTOP_DIR}/${BRINDLE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${BRINDLE_DESKTOP_DIR}/brindle.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${BRINDLE_APP_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${BRINDLE_DESKTOP_DIR}/icons/brindle-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${BRINDLE_APP_ID}.png)
endforeach()
