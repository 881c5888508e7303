# The program icon in the hicolor theme under the application id: the SVG as the scalable icon,
# PNGs rendered from it (rsvg-convert) for the fixed sizes.
set(artwork ${FUT_RESOURCES}/artwork)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${artwork}/icon.svg DESTINATION ${hicolor}/scalable/apps RENAME ${FUT_APP_ID}.svg)

find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(WARNING "rsvg-convert (librsvg2-bin) is missing: only the scalable icon is installed")
  return()
endif()
set(rendered)
foreach(size 16 22 24 32 48 64 128 256)
  if(size LESS 22 AND EXISTS ${artwork}/icon-16.svg)
    set(source ${artwork}/icon-16.svg)
  elseif(size LESS 32 AND EXISTS ${artwork}/icon-24.svg)
    set(source ${artwork}/icon-24.svg)
  else()
    set(source ${artwork}/icon.svg)
  endif()
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/${FUT_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${source}
    DEPENDS ${source} VERBATIM)
  install(FILES ${png} DESTINATION ${hicolor}/${size}x${size}/apps)
  list(APPEND rendered ${png})
endforeach()
add_custom_target(icons ALL DEPENDS ${rendered})
