// The drawing frame printed on a design sheet: one flat colour, set by the
// code (light cyan, so the scan does not read it as ink).
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform vec4 FrameColour;
}

vertex FrameVS {
  layout(location = 0) in vec3 inPosition;
  void main() { gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0); }
}

fragment FrameFS {
  out vec4 result;
  void main() { result = vec4(FrameColour.rgb, 1.0); }
}

technique Main {
  pass P0 {
    VertexProgram = FrameVS;
    FragmentProgram = FrameFS;
  }
}
