# cpack -G DEB in the build folder: one Debian package per part, so that a machine gets only what
# it runs (a batch node needs no Qt, no OpenGL and no Python):
#   impulse                      the command-line tool and its manual page (component impulse)
#   impulse-restoration          the two window programs, their manual pages, desktop entries,
#                                AppStream metainfo and icons (component desktop, with BUILD_GUI)
#   python3-impulse-restoration  the Python module (component python_package, with BUILD_PYTHON)
# Each package's dependencies come from dpkg-shlibdeps on its own files (CPack needs the packages
# dpkg-dev and file for it), plus what the package uses without linking it.

set(CPACK_PACKAGE_NAME impulse-restoration)
set(CPACK_PACKAGE_VENDOR "The quelmar and mottlix authors")
# Every package has a synopsis of its own; CPack would put this one before each description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_CONTACT "The quelmar and mottlix authors <maintainers@example.org>"
    CACHE STRING "Maintainer of the Debian packages, as \"Name <address>\"")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Until 1.1.0 one package, impulse-restoration, held everything: the packages that took over its
# files say so, for an upgrade to move them.
set(split_from "impulse-restoration (<< 1.1.0)")

set(CPACK_COMPONENTS_ALL impulse)
set(CPACK_DEBIAN_IMPULSE_PACKAGE_NAME impulse)
set(CPACK_DEBIAN_IMPULSE_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_IMPULSE_PACKAGE_BREAKS ${split_from})
set(CPACK_DEBIAN_IMPULSE_PACKAGE_REPLACES ${split_from})
set(CPACK_DEBIAN_IMPULSE_DESCRIPTION
"command-line impulse noise filter, generator and image comparison
The batch tool of the image restoration demonstration quelmar and mottlix,
without a window: a 3x3 plus-and-diagonal median filter that removes black
and white impulse noise, a detection-based restoration for heavy noise, and
the noise itself at a chosen level. It measures a picture against another
(PSNR, SSIM, MSE, MAE) and works through many files at once on every
processor, reading and writing BMP, PNG, PNM, JPEG, TIFF and WebP with their
metadata.")

if(BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME impulse-restoration)
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION graphics)
  # Qt's platform plugins: nothing links them, but without them the programs cannot open a window.
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS qt6-qpa-plugins)
  # The tool measures what the programs did, and came with them before the split.
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS impulse)
  set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
"image restoration demo: quelmar removes impulse noise, mottlix adds it
Two small desktop programs that demonstrate image restoration on
uncompressed 24-bit BMP images. mottlix replaces a chosen share of the
pixels with pure black or white (impulse noise); quelmar removes such noise
with a 3x3 plus-and-diagonal median filter. Both show the picture in an
OpenGL view, from a single pixel to the whole picture at a glance.
.
The command-line tool is in the package impulse, the Python module in
python3-impulse-restoration.")
endif()

# The module is built for one minor version's ABI and imports numpy; the sweep's plots and the
# Dask functions need more, which the module asks for only when they are used. Debian's packages
# compile a module's Python files when they are installed and remove the compiled files before
# they go, as dh_python3 arranges.
if(BUILD_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python_package)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_NAME python3-impulse-restoration)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_SECTION python)
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_DEPENDS
      "python3 (>= 3.${Python_VERSION_MINOR}), python3 (<< 3.${next_minor}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_RECOMMENDS "python3-matplotlib, python3-dask, python3-distributed")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_BREAKS ${split_from})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_REPLACES ${split_from})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DESCRIPTION
"Python 3 module for impulse noise filtering and image comparison
impulse_restoration brings the filter, the noise, the measures and the image
files of the tool impulse to Python on NumPy arrays, with the same results
byte for byte. It adds a sweep of noise levels against filter passes, with
plots, and block-wise forms of the filter and the noise for Dask arrays, on
one machine or on a cluster.")
  set(PYTHON_PACKAGE ${CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_NAME})
  foreach(script postinst prerm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/python3.${script}.in debian-python/${script} @ONLY)
    list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-python/${script})
  endforeach()
endif()

# Debian wants a copyright file (machine-readable format, from LICENSE) and a changelog in the
# doc folder of every package. The Python package's go with its module, into the package alone.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(LICENCE_HOLDERS "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " LICENCE_TEXT "${licence}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)
# Its newest entry names the project's version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog changelog COPYONLY)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(exclude)
  if(component STREQUAL python_package)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${doc} COMPONENT ${component} ${exclude})
  install_gzipped(changelog ${doc} COMPONENT ${component} ${exclude})
endforeach()

# CPack's strip leaves the compiler's .comment and .note sections, which dh_strip removes from
# Debian's binaries: they only name the tools the files were built with.
set(CPACK_IMPULSE_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripComments.cmake)

include(CPack)
