// The shadow pass: every object writes its clip-space depth from the light
// as a grey level. With the light's identity projection that is 0 at world
// height 75 and 1 at height -5, and the map is cleared to white, the
// farthest. Reads positions only, so quads and meshes both work. Must never
// declare the shadow map's own sampler: it is the target being drawn.
common {
  uniform mat4 WorldViewProjectionMatrix;
}

vertex DepthVS {
  layout(location = 0) in vec3 inPosition;
  out float depth;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    depth = gl_Position.z / gl_Position.w;
  }
}

fragment DepthFS {
  in float depth;
  out vec4 result;
  void main() { result = vec4(vec3(clamp(depth, 0.0, 1.0)), 1.0); }
}

technique Main {
  pass P0 {
    VertexProgram = DepthVS;
    FragmentProgram = DepthFS;
  }
}
