# The program installed into a folder of its own, as a package would lay it out, and its desktop
# files checked by the desktop's own validators.
#   cmake -DARBOL=<build tree> -DFUENTES=<source tree> -DDESTINO=<empty folder> -P Comprobar.cmake
set(id cat.brantovelix.Karvolenta)
file(REMOVE_RECURSE ${DESTINO})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${ARBOL} --prefix ${DESTINO}/usr
                RESULT_VARIABLE r OUTPUT_QUIET)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the install failed: ${r}")
endif()
set(esperados
  usr/bin/karvolenta
  usr/share/applications/${id}.desktop
  usr/share/metainfo/${id}.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/${id}.svg
  usr/share/karvolenta/screenshots/documento-resaltado.png
  usr/share/karvolenta/screenshots/consulta-texto.png
  usr/share/man/man1/karvolenta.1.gz
  usr/share/man/ca/man1/karvolenta.1.gz
  usr/share/man/es/man1/karvolenta.1.gz
  usr/share/doc/karvolenta/copyright
  usr/share/doc/karvolenta/changelog.Debian.gz)
foreach(lado 16 22 24 32 48 64 128 256)
  list(APPEND esperados usr/share/icons/hicolor/${lado}x${lado}/apps/${id}.png)
endforeach()
foreach(f ${esperados})
  if(NOT EXISTS ${DESTINO}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

find_program(VALIDAR_ESCRITORIO desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND ${VALIDAR_ESCRITORIO} ${DESTINO}/usr/share/applications/${id}.desktop
                RESULT_VARIABLE r OUTPUT_VARIABLE salida ERROR_VARIABLE salida)
# Hints are advice, not faults: only errors and warnings fail.
if(NOT r EQUAL 0 OR salida MATCHES "error:|warning:")
  message(FATAL_ERROR "desktop-file-validate: ${salida}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net
                        ${DESTINO}/usr/share/metainfo/${id}.metainfo.xml
                RESULT_VARIABLE r OUTPUT_VARIABLE salida ERROR_VARIABLE salida)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "appstreamcli: ${salida}")
endif()
# The entry names what the metainfo launches, and the icon it names is installed.
file(READ ${DESTINO}/usr/share/applications/${id}.desktop entrada)
if(NOT entrada MATCHES "\nIcon=${id}\n" OR NOT entrada MATCHES "\nExec=karvolenta")
  message(FATAL_ERROR "the desktop entry does not name the icon or the program")
endif()
file(REMOVE_RECURSE ${DESTINO})
