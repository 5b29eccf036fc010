// Debug lines: position-only vertices drawn in the material's colour
// (parameter 0), always opaque so a colour with alpha 0 still shows.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform vec4 LineColour;
}

vertex LineVS {
  layout(location = 0) in vec3 inPosition;
  void main() { gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0); }
}

fragment LineFS {
  out vec4 result;
  void main() { result = vec4(LineColour.rgb, 1.0); }
}

technique Main {
  pass P0 {
    VertexProgram = LineVS;
    FragmentProgram = LineFS;
  }
}
