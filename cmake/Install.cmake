# What `cmake --install` puts under the prefix, and the Debian package made from it by CPack:
#   bin/vantor3d, share/vantor3d/Resources/, the desktop entry, the icons, the AppStream metainfo,
#   the man page (generated from the program's own --help) and bash completion.
# The program finds its resources at ../share/vantor3d/Resources from its own location.

include(GNUInstallDirs)

set(VANTOR_APP_ID "com.zentrel.workshopbay3d")
string(TIMESTAMP VANTOR_RELEASE_DATE "%Y-%m-%d" UTC)
set(desktop_dir ${CMAKE_SOURCE_DIR}/Vantor3D/VantorApp/Desktop)
set(gen ${CMAKE_BINARY_DIR}/install-files)

configure_file(${desktop_dir}/${VANTOR_APP_ID}.desktop.in ${gen}/${VANTOR_APP_ID}.desktop @ONLY)
configure_file(${desktop_dir}/${VANTOR_APP_ID}.metainfo.xml.in ${gen}/${VANTOR_APP_ID}.metainfo.xml @ONLY)

# Icons, man page and completion are made from code at build time, never kept as binaries.
add_custom_command(
  OUTPUT ${gen}/icons/scalable/apps/${VANTOR_APP_ID}.svg
  COMMAND icon_maker ${gen}/icons ${VANTOR_APP_ID}
  DEPENDS icon_maker
  COMMENT "Drawing the application icon")
add_custom_command(
  OUTPUT ${gen}/vantor3d.1
  COMMAND help2man --no-info --section=1 --name "plan an electric-vehicle garage bay in 3D"
          --output=${gen}/vantor3d.1 $<TARGET_FILE:vantor3d>
  DEPENDS vantor3d
  COMMENT "Generating the man page from vantor3d --help")
add_custom_command(
  OUTPUT ${gen}/vantor3d.bash
  COMMAND $<TARGET_FILE:vantor3d> completion bash > ${gen}/vantor3d.bash
  DEPENDS vantor3d
  COMMENT "Generating bash completion from the command table")
add_custom_target(vantor3d_install_files ALL
  DEPENDS ${gen}/icons/scalable/apps/${VANTOR_APP_ID}.svg ${gen}/vantor3d.1 ${gen}/vantor3d.bash)

install(TARGETS vantor3d RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantor3d/Resources)
install(FILES ${gen}/${VANTOR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${gen}/${VANTOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${gen}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${gen}/vantor3d.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${gen}/vantor3d.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vantor3d)

# The Debian package. Library dependencies come from the linked libraries (dpkg-shlibdeps); what
# the program loads or reads at run time without linking it (libepoxy opens libEGL and libGL
# itself; Mesa's drivers; the English text-recognition data; the interface fonts)
# is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor3d)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zentrel Studio")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plan an electric-vehicle garage bay in 3D")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vantor 3D shows a lit garage with an SUV, a wall charger and an overhead door, with doors on "
    "damped springs, Ackermann steering and a hanging charging cable, and measures the side-door "
    "clearance and liftgate headroom of the bay.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zentrel Studio <vantor3d@zentrel.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libegl1, libgl1, libegl-mesa0, libgl1-mesa-dri, tesseract-ocr-eng, fonts-inter, fonts-comfortaa, fonts-jetbrains-mono, fonts-material-design-icons-iconfont")
include(CPack)
