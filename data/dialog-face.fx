// The speaker's face: one cell of a 4 x 4 atlas. The mesh's texture
// coordinates span one cell (0..0.25); FaceCell.xy moves them to the cell of
// the speaker (row) and of the eyes and mouth (column). The fragment keeps
// within the cell by half a texel: at the quad's edge the interpolated
// coordinate can land on the neighbouring cell's last row.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_Faces;
  uniform vec4 FaceCell;
}

vertex FaceVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 cellCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    cellCoord = inTexCoord;
  }
}

fragment FaceFS {
  in vec2 cellCoord;
  out vec4 result;
  void main() {
    vec2 halfTexel = 0.5 / vec2(textureSize(Sampler_Faces, 0));
    vec2 inCell = clamp(cellCoord, halfTexel, vec2(0.25) - halfTexel);
    vec4 texel = texture(Sampler_Faces, inCell + FaceCell.xy);
    if (texel.a < 0.5) discard;
    result = vec4(texel.rgb, 1.0);
  }
}

// Point filtering keeps neighbouring cells from bleeding into the edges.
sampler Sampler_Faces {
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = FaceVS;
    FragmentProgram = FaceFS;
  }
}
