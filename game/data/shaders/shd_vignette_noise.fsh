// A tinted vignette with a little noise: u_settings is (inner, outer, noise strength, noise
// switch), u_vignette_colour an RGB colour from 0 to 255.
precision mediump float;

varying vec4 v_colour;
varying vec2 v_texcoord;

uniform sampler2D rw_BaseTexture;
uniform vec4 u_settings;
uniform vec3 u_vignette_colour;

void main() {
  vec2 uv = v_texcoord;
  vec4 base = texture2D(rw_BaseTexture, uv);
  float v = u_settings.x - distance(vec2(0.5, 0.5), uv) * u_settings.y;
  vec3 tint = (u_vignette_colour / 255.0) * v;
  // The top row samples v = 0: dividing by it would turn the noise, and so the pixel, into NaN.
  float seed = length(vec2(uv.x / max(uv.y, 1.0 / 4096.0), uv.y));
  float r = fract(sin(dot(vec3(uv.x, uv.y, 1.0) + seed, vec3(1.0, 1.0, 1.0))) * 43758.5453 + seed);
  float noise = u_settings.z * (0.5 - r);
  if (u_settings.w == 1.0) tint += vec3(noise);
  gl_FragColor = v_colour * vec4(base.rgb * tint, base.a);
}
