// Position through the world-view-projection matrix; the vertex colour and the texture
// coordinate go on.
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;

uniform mat4 rw_Matrices[5];

varying vec4 v_colour;
varying vec2 v_texcoord;

void main() {
  gl_Position = rw_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_texcoord = in_TextureCoord;
}
