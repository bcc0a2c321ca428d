// Nine taps along x, blur_amount / resolution.x apart, weighted 0.05 0.09 0.12 0.15 0.16 0.15
// 0.12 0.09 0.05 (a sum of 0.98); alpha is blurred with the colour.
precision mediump float;

varying vec2 v_texcoord;

uniform sampler2D rw_BaseTexture;
uniform vec2 resolution;
uniform float blur_amount;

void main() {
  float s = blur_amount / resolution.x;
  vec4 sum = vec4(0.0);
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x - 4.0 * s, v_texcoord.y)) * 0.05;
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x - 3.0 * s, v_texcoord.y)) * 0.09;
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x - 2.0 * s, v_texcoord.y)) * 0.12;
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x - s, v_texcoord.y)) * 0.15;
  sum += texture2D(rw_BaseTexture, v_texcoord) * 0.16;
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x + s, v_texcoord.y)) * 0.15;
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x + 2.0 * s, v_texcoord.y)) * 0.12;
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x + 3.0 * s, v_texcoord.y)) * 0.09;
  sum += texture2D(rw_BaseTexture, vec2(v_texcoord.x + 4.0 * s, v_texcoord.y)) * 0.05;
  gl_FragColor = sum;
}
