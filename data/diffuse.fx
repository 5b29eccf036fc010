// A plain lit mesh: vertex colour under one fixed light from above.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 WorldMatrix;
}

vertex LitVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColor;
  out vec4 colour;
  out vec3 normal;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    normal = (WorldMatrix * vec4(inNormal, 0.0)).xyz;
    colour = inColor;
  }
}

fragment LitFS {
  in vec4 colour;
  in vec3 normal;
  out vec4 result;
  void main() {
    const vec3 towardLight = vec3(0.267, 0.802, -0.535);
    float lit = 0.4 + 0.6 * max(dot(normalize(normal), towardLight), 0.0);
    result = vec4(colour.rgb * lit, colour.a);
  }
}

technique Main {
  pass P0 {
    VertexProgram = LitVS;
    FragmentProgram = LitFS;
  }
}
