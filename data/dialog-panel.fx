// The dialog box's frame and panel: plain vertex colours, unlit, so the box
// looks the same whatever lies behind it.
common {
  uniform mat4 WorldViewProjectionMatrix;
}

vertex PanelVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColor;
  out vec4 colour;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    colour = inColor;
  }
}

fragment PanelFS {
  in vec4 colour;
  out vec4 result;
  void main() { result = colour; }
}

technique Main {
  pass P0 {
    VertexProgram = PanelVS;
    FragmentProgram = PanelFS;
  }
}
