# Builds the game's icon from its own helicopter art: the body and the main rotor, nose down as
# in an attack run, on a dusk-sky plate. Run at build time, so the icon follows the art.
#   cmake -DART=assets/art -DOUT=rotorstrike.svg -P MakeIcon.cmake

# One layer of the 260x120 helicopter canvas, without its <svg> wrapper; its ids get a prefix so
# that two layers' gradients of the same name cannot take each other's colours.
function(layer name prefix out)
  file(READ "${ART}/${name}.svg" svg)
  string(REGEX REPLACE "<\\?xml[^>]*>" "" svg "${svg}")
  string(REGEX REPLACE "<svg[^>]*>" "" svg "${svg}")
  string(REPLACE "</svg>" "" svg "${svg}")
  string(REGEX REPLACE "id=\"([^\"]*)\"" "id=\"${prefix}\\1\"" svg "${svg}")
  string(REPLACE "url(#" "url(#${prefix}" svg "${svg}")
  string(REPLACE "href=\"#" "href=\"#${prefix}" svg "${svg}")
  set(${out} "${svg}" PARENT_SCOPE)
endfunction()

layer(heli_body body- body)
layer(heli_rotor rotor- rotor)

file(WRITE "${OUT}" "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">
<defs>
<linearGradient id=\"sky\" x1=\"0%\" y1=\"0%\" x2=\"0%\" y2=\"100%\"><stop offset=\"0\" stop-color=\"#262a42\"/><stop offset=\"0.45\" stop-color=\"#5a4a62\"/><stop offset=\"0.78\" stop-color=\"#c07a62\"/><stop offset=\"1\" stop-color=\"#f0b070\"/></linearGradient>
<radialGradient id=\"sun\" cx=\"50%\" cy=\"50%\" r=\"50%\"><stop offset=\"0\" stop-color=\"#ffd27a\"/><stop offset=\"0.5\" stop-color=\"#ffb070\" stop-opacity=\"0.45\"/><stop offset=\"1\" stop-color=\"#ffb070\" stop-opacity=\"0\"/></radialGradient>
</defs>
<rect x=\"14\" y=\"14\" width=\"484\" height=\"484\" rx=\"96\" fill=\"url(#sky)\" stroke=\"#1c2116\" stroke-width=\"14\"/>
<circle cx=\"360\" cy=\"380\" r=\"150\" fill=\"url(#sun)\"/>
<g transform=\"translate(256 266) rotate(9) scale(1.6) translate(-130 -62)\">
${body}
${rotor}
</g>
</svg>
")
