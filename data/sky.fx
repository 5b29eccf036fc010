// The sky over a level: the dome's vertex colours as they are, unlit and
// without shadow. It writes no depth, so whatever the level draws after it
// covers it, and it lies inside the camera's far plane so the depth test
// keeps it behind the terrain drawn before it.
common {
  uniform mat4 WorldViewProjectionMatrix;
}

vertex SkyVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColor;
  out vec4 colour;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    colour = inColor;
  }
}

fragment SkyFS {
  in vec4 colour;
  out vec4 result;
  void main() {
    result = vec4(colour.rgb, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexProgram = SkyVS;
    FragmentProgram = SkyFS;
    ZWriteEnable = false;
  }
}
