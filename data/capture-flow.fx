// A data-flow cable: pulses running along u. FlowParams = {phase, switch,
// polarity, 0}: the pulses run while the switch differs from the polarity,
// otherwise the cable lies dark.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform vec4 FlowParams;
}

vertex FlowVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColor;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  out vec4 colour;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    texCoord = inTexCoord;
    colour = inColor;
  }
}

fragment FlowFS {
  in vec2 texCoord;
  in vec4 colour;
  out vec4 result;
  void main() {
    float running = abs(FlowParams.y - FlowParams.z);
    float pulse = pow(0.5 + 0.5 * sin((texCoord.x * 12.0 - FlowParams.x) * 6.2831853), 4.0);
    result = vec4(colour.rgb * (0.25 + 0.75 * pulse * running), 1.0);
  }
}

technique Main {
  pass P0 {
    VertexProgram = FlowVS;
    FragmentProgram = FlowFS;
  }
}
