# The program as a desktop application: its identity compiled in (icon, desktop id)
# and what `cmake --install` puts where. Only the program and its data files are installed;
# the demo site, the tools and the tests install nothing.
include(GNUInstallDirs)
# Installing (and packaging) needs only the program built, not the tests and tools as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The desktop entry, the icon and the metainfo share one name, so desktops match them up.
set(QUORVANT_APP_ID io.github.quorvant.Quorvant)
set(QUORVANT_ICON_SIZES 16 24 32 48 64 128 256)

target_compile_definitions(quorvant PRIVATE QUORVANT_APP_ID="${QUORVANT_APP_ID}")

set(quorvant_icons)
foreach(size IN LISTS QUORVANT_ICON_SIZES)
  list(APPEND quorvant_icons ${PROJECT_SOURCE_DIR}/data/icons/${size}/${QUORVANT_APP_ID}.png)
endforeach()
# The window's icon, under :/icons/<size>/.
qt_add_resources(quorvant quorvant_icons PREFIX /icons BASE ${PROJECT_SOURCE_DIR}/data/icons FILES ${quorvant_icons})

configure_file(${PROJECT_SOURCE_DIR}/data/${QUORVANT_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/data/${QUORVANT_APP_ID}.metainfo.xml @ONLY)

install(TARGETS quorvant RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${QUORVANT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/data/${QUORVANT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${QUORVANT_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS QUORVANT_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${size}/${QUORVANT_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The licence, in Debian's machine-readable form, where Debian keeps each package's.
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvant)
