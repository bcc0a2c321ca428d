// Every covered pixel of the frame in white, keeping the frame's alpha (the level-up flash).
precision mediump float;

varying vec4 v_colour;
varying vec2 v_texcoord;

uniform sampler2D rw_BaseTexture;

void main() {
  float alpha = texture2D(rw_BaseTexture, v_texcoord).a * v_colour.a;
  gl_FragColor = vec4(1.0, 1.0, 1.0, alpha);
}
